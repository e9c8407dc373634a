-- The harbour's sea: a moving ocean that the boat rides on, mirroring the sky's colour and the rocks.
-- V takes the camera under the surface, where the light plays on the sea bed and shafts of it reach
-- down through the water's fog; V again brings it back up.

-- The water's look, read by the engine every frame.
FFR, FFG, FFB = 0.7, 1.0, 1.0                      -- its fog: the scene's fog, leaning to blue-green
BUMP_RSX, BUMP_RSY, BUMP_RSZ = 0.03, 0, 0.03       -- how far the waves bend the view through it
BUMP_SX, BUMP_SY, BUMP_SZ = 0.04, 0, 0.04          -- and the sky mirrored in it
BUMP_HSX, BUMP_HSY, BUMP_HSZ = 0.05, 0, 0.05       -- and the bright mirror of the scene
FOAM_NORMALY, FOAM_WHIP, FOAM_FADEOUT = 0.9995, 300, 0.3   -- the slopes gather foam

Material("water1", "diffuse", 0.3, 0.55, 0.85, 1)
Material("water1", "ambient", 0.3, 0.55, 0.8, 1)
Material("water1", "specular", 1, 1, 1, 1)
Material("water1", "power", 30)

VK_V = 86
diving = 0

-- Beside the boat under the surface, circling slowly, looking down past its hull to the sea bed.
function look_from_below(t)
  local a = ship.heading + t * 8
  LookAt(ship.x + 900 * sin(a), -250, ship.z + 900 * cos(a), ship.x, -420, ship.z)
end

-- Under water the engine brightens the scene's colours; these are dark to begin with.
function sea_fog(t)
  if Water("below") == 1 then
    SetBGColor(4, 26, 34)
    SetFog(1, 0, 2200, 1, 4, 26, 34)
  else
    local r, g, b = colour_at(t)
    SetFog(1, 5000, 19000, 1, r, g, b)
  end
end

feature{
  name = "water",
  keys = "V: dive under the surface and back",
  init = function ()
    -- A calm harbour: waves of a quarter metre or so on 2 m cells, the rocks standing out.
    Water("init", 5, -4, 0.0008, 30, 10, 100, 100, 30, 100)
    Water("enable")
    Water("godrays", 1, 1400)
    -- What stands out of the water shows in its mirror; what swims in it catches the light.
    if boat and boat ~= 0 then DispRefl(boat, 1) end
    for i = 1, getn(rocks or {}) do
      DispRefl(rocks[i], 1)
      DispCaust(rocks[i], 1)
    end
    for i = 1, getn(fish or {}) do DispCaust(fish[i], 1) end
  end,
  key = function (vk)
    if vk == VK_V then diving = 1 - diving end
  end,
  update = function (t, dt)
    -- The boat rides the waves under it (unless physics.lua floats it).
    if boat and boat ~= 0 and not afloat then
      SetPosition(boat, ship.x, Water("level", ship.x, ship.z) + 8, ship.z)
    end
    if diving == 1 then look_from_below(t) end
    sea_fog(t)
  end,
  hud = function ()
    if Water("below") == 1 then
      status("under water", 160, 230, 255)
    end
  end,
}
