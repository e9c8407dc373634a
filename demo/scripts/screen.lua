-- The harbour's screen: a billboard on posts beyond the boat plays the harbour's own video (a sunset
-- with a boat sailing by and a lighthouse's horn, made by the build), over and over; its sound goes
-- through the sound system. P takes a photograph of the scene; its grey thumbnail shows in the
-- corner, and the picture itself lies in textures\photos.
screen = { key_photograph = 80, photographs = 0, shown = "" }

function screen.take_photograph()
  screen.photographs = screen.photographs + 1
  local name = "photos\\snap" .. screen.photographs
  Screenshot(name)
  screen.shown = name .. "_thumb"
  notify(format("photograph %s taken", name))
end

feature{
  name = "screen",
  keys = "P: take a photograph",
  init = function ()
    -- The video textures first, so that the screen's material "video0" is the video.
    Video("prepare")
    screen.object = InsertObject("screen", 0, 0, 650)
    if Video("open", "video0", "video\\harbour") == 0 then
      print("Demo: the harbour's video could not be opened")
    end
  end,
  key = function (vk)
    if vk == screen.key_photograph then screen.take_photograph() end
  end,
  update = function (t, dt)
    -- One event a frame; at the end the video starts again.
    Video("blit", 1)
  end,
  draw = function ()
    if screen.shown == "" or not layout_backing("photo") then return end
    layout_picture("photo", screen.shown, 4, 1)
    layout_text("photo", -1, format("photograph %d", screen.photographs), 255, 255, 200)
  end,
}
