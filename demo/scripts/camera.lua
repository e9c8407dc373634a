-- The console and the free camera. F12 opens the console (ShowConsole in Config.ini): its "avi"
-- records the frames into video01.avi, video02.avi, ... beside the game, its "fly" frees the
-- camera. Tab frees the camera too: the arrows fly it, the right mouse button turns it and Shift
-- flies ten times faster (FlySpeed in Config.ini is the distance of one frame's step).
feature{
  name = "console",
  keys = "F12: console (avi: record video, fly: free camera)",
}

feature{
  name = "free camera",
  keys = "Tab: free camera (arrows, Shift: fast, right mouse)",
  update = function (t, dt)
    if GetComboStatus("C") == 1 then
      console("fly")
    end
  end,
}
