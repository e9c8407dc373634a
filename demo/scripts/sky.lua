-- The sky over the harbour. A day passes in about a minute: the sun crosses the sky and lights the
-- scene, and at night come the stars and the moon Selene. Now and then a storm rolls in, rains for
-- a while and clears again; while it blows, scraps of sail fall around the boat.
-- Keys: H lets the time fly (H again slows it); N brings a storm or sends it away. From the console (Lua):
--   sky.rate = 2          game hours a second
--   SkyDome("time", 6)    a new dawn (the script goes on from the sky's hour)
sky = { rate = 0.4, fast = 0, storm = 0, turn = 0, cover = 0, next_change = 12, debris = 0, scrap_at = 0 }
VK_H, VK_N = 72, 78

-- Switched on before the harbour is first entered: entering it restores the sky.
SkyDome("on")
SkyDome("sunsize", 120)
SkyDome("time", 21.2)

-- A device reset forgets the planets; the engine calls OnReset after each one.
sky_previous_reset = OnReset
function OnReset()
  if sky_previous_reset then sky_previous_reset() end
  -- About the x axis, 265 degrees round: low over the sea ahead of the boat, turning slowly.
  SkyDome("planets", "clear")
  SkyDome("planets", "add", "Selene", 30, 3, 265, 0, 1, 0, 0)
end

-- The harbour's light: storm clouds take some of it, and the moon never lets the night go black.
-- The engine doubles what this returns.
function _harbour_FilterLight(under, r, g, b)
  local dim = 1 - 0.5 * sky.cover
  return max(r * dim, 0.35) / 2, max(g * dim, 0.38) / 2, max(b * dim, 0.5) / 2
end

function sky_weather(t, dt)
  if sky.turn == 1 or t >= sky.next_change then
    sky.turn = 0
    sky.storm = 1 - sky.storm
    sky.next_change = t + 15 + 10 * sky.storm
  end
  -- Asked every frame: a level switch makes a new weather, and a change waits for the last one.
  Weather("on")
  if sky.storm == 1 then
    Weather("storm", 6)
    Weather("rain", 120)
    sky.cover = min(sky.cover + dt / 6, 1)
  else
    Weather("fine", 8)
    Weather("rain", 0)
    sky.cover = max(sky.cover - dt / 8, 0)
  end
end

-- Scraps of sail torn off in the storm, falling around the boat.
function sky_scraps(t)
  if sky.debris == 0 or sky.storm == 0 or t < sky.scrap_at then return end
  sky.scrap_at = t + 0.3
  local x, z = ship.x + random(-300, 300), ship.z + random(-300, 300)
  local s = random(15, 30)
  Fnc(sky.debris, "Add", x, 600, z, x + s, 600 + s / 2, z, x, 600, z + s, 3, "Material[boat] - [1]",
      random(-60, 60), -50, random(-60, 60))
end

-- The sea below the horizon follows the light of the sky. Under water the background is the
-- water's own dark colour (scripts\water.lua): a sky colour there lights up the far water and the
-- surface's mirror seen from below.
function sky_sea(t)
  if Water("below") == 1 then return end
  local r, g, b, light = SkyDome("color")
  local k = (0.25 + 0.75 * light) * (1 - 0.4 * sky.cover)
  local sr, sg, sb = colour_at(t)
  SetBGColor(sr * k, sg * k, sb * k)
end

feature{
  name = "sky",
  keys = "H: time flies / slows   N: storm / clear",
  key = function (vk)
    if vk == VK_H then
      sky.fast = 1 - sky.fast
      if sky.fast == 1 then notify("time flies (H slows it again)") else notify("time slows again") end
    end
    if vk == VK_N then
      sky.turn = 1
      if sky.storm == 1 then notify("the storm clears") else notify("a storm rolls in") end
    end
  end,
  init = function ()
    Weather("on")
    sky.debris = InsertMovableTris()
  end,
  update = function (t, dt)
    local rate = sky.rate
    if sky.fast == 1 then rate = rate * 24 end
    SkyDome("time", SkyDome("get_time") + rate * dt)
    sky_weather(t, dt)
    sky_scraps(t)
    sky_sea(t)
  end,
  hud = function ()
    local hours = SkyDome("get_time")
    local h, m = floor(hours), floor(mod(hours * 60, 60))
    local weather = "fine"
    if sky.storm == 1 then weather = "storm" end
    status(format("%02d:%02d   %s", h, m, weather), 255, 255, 200)
  end,
}
