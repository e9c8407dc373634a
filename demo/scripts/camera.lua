-- The console and the free camera. F12 opens the console (ShowConsole in Config.ini): its "avi"
-- records the frames into video01.avi, video02.avi, ... beside the game, its "fly" frees the
-- camera. Tab frees the camera too: the arrows fly it, the right mouse button turns it and Shift
-- flies ten times faster (FlySpeed in Config.ini is the distance of one frame's step).
feature{
  name = "console",
  keys = "F12: console (avi: record video, fly: free camera)",
}

-- Whether the camera flies free: every "fly" line reaches OnConsoleCmd, from Tab and the console
-- alike. While it flies, the arrows are the camera's and the boat stays, and the pointer hides and
-- stays in the middle of the window (ShowCursor off), so the right mouse button turns the camera
-- however far the mouse goes.
free_camera = 0
VK_TAB = 9

camera_previous_command = OnConsoleCmd
function OnConsoleCmd(line)
  if camera_previous_command then camera_previous_command(line) end
  if line ~= "fly" then return end
  free_camera = 1 - free_camera
  if free_camera == 1 then
    camera_cursor = GetSetting("ShowCursor")
    SetSetting("ShowCursor", "0")
  else
    SetSetting("ShowCursor", camera_cursor)
  end
end

feature{
  name = "free camera",
  keys = "Tab: free camera (arrows, Shift: fast, right mouse)",
  -- Read at the press itself: a combo's state polled once a frame loses a tap whose release comes
  -- within the same frame.
  key = function (vk)
    if vk == VK_TAB then console("fly") end
  end,
  hud = function ()
    if free_camera == 1 then status("free camera: the arrows fly it, Tab gives it back", 255, 255, 200) end
  end,
}
