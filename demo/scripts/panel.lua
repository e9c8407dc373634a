-- The panel's picture: a sweep of bars that moves with the time. The material "panel"
-- (scripts\Materials.lua) redraws it through DrawPanel ten times a second.
function DrawPanel(w, h)
  ScrRect("", 0, 0, w, h, 1, 10, 30, 60, 255)
  local t = GetTime()
  for i = 0, 7 do
    local level = (sin(t * 120 + i * 45) + 1) / 2
    ScrRect("", 8 + i * 14, h - 8 - level * (h - 16), 10, level * (h - 16), 1, 80 + i * 20, 200, 255 - i * 20, 255)
  end
end

feature{
  name = "panel",
  draw = function ()
    layout_picture("panel", "panel")
  end,
}
