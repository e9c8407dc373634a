-- A ring of glowing buoys on the water, drawn back to front as flares, and the scene's light.
buoys = {}
for i = 0, 11 do
  local a = i * 30
  tinsert(buoys, { x = 400 * cos(a), y = 20 + 10 * mod(i, 3), z = 400 * sin(a) })
end

function light_buoys(t)
  for i = 1, getn(buoys) do
    local b = buoys[i]
    local pulse = 128 + 127 * sin(t * 90 + i * 30)
    AddFlare(b.x, b.y, b.z, 60, "flare", 255, 255, 255, pulse)
  end
end

feature{
  name = "buoys",
  update = function (t, dt)
    AddLight(0, 400, 0, 3000, 255, 240, 220)
    light_buoys(t)
  end,
}
