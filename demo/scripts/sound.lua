-- The harbour's sound: the sea and the wind all around (a looping Ogg Vorbis stream), the boat's
-- engine at the boat with its pitch rising with the speed, and bubbles that swim with two of the
-- fish. When the camera dives under the surface (scripts\water.lua), the sound goes under water
-- (the listener's environment).
sound = { system = 0, under = -1, eye = { x = 0, y = 0, z = 0 }, pitch = 1 }

function sound_cmd(text)
  if sound.system ~= 0 then Cmd(sound.system, text) end
end

-- The sea's sound follows the eye.
function LookAt_modifier(ex, ey, ez, tx, ty, tz)
  sound.eye.x, sound.eye.y, sound.eye.z = ex, ey, ez
  return ex, ey, ez, tx, ty, tz
end

function open_sound(file, name, stream, maxdist, refdist)
  sound_cmd(format("Open %s 1 %d %s", file, stream, name))
  if maxdist then sound_cmd(format("Dist %s %d %d", name, maxdist, refdist)) end
  sound_cmd("Play " .. name)
end

function move_sound(name, x, y, z)
  sound_cmd(format("Move %s %.1f %.1f %.1f", name, x, y, z))
end

-- Above the water the sea is loud and the bubbles faint; below, the other way round.
function listen_at_depth()
  local under = Water("below")
  if under == sound.under then return end
  sound.under = under
  if under == 1 then
    print("Demo: the sound goes under water")
    sound_cmd("environment underwater")
    sound_cmd("Gain sea 0.3 0 1")
    sound_cmd("Gain bubbles1 1 0 1")
    sound_cmd("Gain bubbles2 1 0 1")
  else
    print("Demo: the sound comes up")
    sound_cmd("environment generic")
    sound_cmd("Gain sea 0.8 0 1")
    sound_cmd("Gain bubbles1 0.35 0 1")
    sound_cmd("Gain bubbles2 0.35 0 1")
  end
end

feature{
  name = "sound",
  init = function ()
    sound.under = -1
    sound.system = EnableOpenAL()
    open_sound("sounds\\sea.ogg", "sea", 1)
    open_sound("sounds\\engine.wav", "engine", 0, 30000, 300)
    open_sound("sounds\\bubbles.wav", "bubbles1", 0, 20000, 150)
    open_sound("sounds\\bubbles.wav", "bubbles2", 0, 20000, 150)
    sound_cmd("Pitch bubbles2 1.3")
    print("Demo: sound started")
  end,
  update = function (t, dt)
    listen_at_depth()
    move_sound("sea", sound.eye.x, sound.eye.y, sound.eye.z)
    local speed = abs(ship.speed) / 240
    sound.pitch = 0.7 + 0.9 * speed
    move_sound("engine", ship.x, 10, ship.z)
    sound_cmd(format("Pitch engine %.3f", sound.pitch))
    sound_cmd(format("Gain engine %.3f 0 1", 0.35 + 0.65 * speed))
    if alive(fish[1]) and alive(fish[4]) then
      move_sound("bubbles1", GetPosition(fish[1]))
      move_sound("bubbles2", GetPosition(fish[4]))
    end
  end,
  hud = function ()
    local where = "above the water"
    if sound.under == 1 then where = "under water" end
    detail(format("sound: %s, engine pitch %.2f", where, sound.pitch), 200, 230, 255)
  end,
}
