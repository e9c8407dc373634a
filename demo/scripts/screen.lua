-- The harbour's screen: a billboard on posts beyond the boat plays the harbour's own video (a sunset
-- with a boat sailing by and a lighthouse's horn, made by the build), over and over; its sound goes
-- through the sound system. P takes a photograph of the scene; its grey thumbnail shows in the
-- corner, and the picture itself lies in textures\photos.
screen = { key_photograph = 80, photographs = 0, shown = "", note_until = 0 }

function screen.take_photograph()
  screen.photographs = screen.photographs + 1
  local name = "photos\\snap" .. screen.photographs
  Screenshot(name)
  screen.shown = name .. "_thumb"
  screen.note_until = GetTime() + 3
  print(format("Demo: photograph %s taken", name))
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
  hud = function ()
    if screen.shown == "" then return end
    ScrRect("", 614, 414, 172, 132, 1, 255, 255, 255, 220)
    ScrRect(screen.shown, 620, 420, 160, 120, 1, 255, 255, 255, 255)
    if GetTime() < screen.note_until then
      ScrRect(format("$photograph %d", screen.photographs), 620, 548, 160, 24, 1, 255, 255, 200, 255)
    end
  end,
}
