-- The harbour's sea bed: a scene file made by the demo build. Its references ask for rocks (the
-- function below makes them), its sea weed sways under water, a wreck lies at a helper point that
-- the script reads, and a flashlight lights what is near.
seabed = { scene = 0, flashlight = 0, sway = 1, wreck = nil }
VK_F, VK_G = 70, 71

-- Every reference of the scene calls <class>_Create; the rocks' argument is their size.
function rock_Create(x, y, z, ax, ay, az, sx, sy, sz, size)
  local s = tonumber(size) or 1
  InsertObject("rock", x, y, z, 0, x * 0.01, 0, s, s * 0.8, s)
end

feature{
  name = "seabed",
  keys = "F: flashlight   G: sea weed sway on/off",
  init = function ()
    -- No light maps, tangent frames (drawn with the bump shaders when BumpMapping is on).
    seabed.flashlight, seabed.sway = 0, 1
    local s = InsertSCNFile("seabed.scn", 0, 1, 0, 1)
    seabed.scene = s
    -- At most the blade's own height: the data places weed only where its tips stay clear of the
    -- dive camera.
    Cmd(s, "Clr 0 160 60 kelp 0.6 1 70 0.5 0.8 1")
    local x, y, z = GetHelper(s, "Wreck")
    if x then
      seabed.wreck = { x = x, y = y, z = z }
      print(format("Demo: the wreck lies at %.0f %.0f %.0f", x, y, z))
    end
  end,
  key = function (vk)
    local s = seabed.scene
    if not s or s == 0 then return end
    if vk == VK_F then
      seabed.flashlight = 1 - seabed.flashlight
      if seabed.flashlight == 1 then Cmd(s, "Flashlight 1 1.2 1.5") else Cmd(s, "Flashlight 0") end
      notify(format("flashlight %s", seabed.flashlight == 1 and "on" or "off"))
    elseif vk == VK_G then
      seabed.sway = 1 - seabed.sway
      Fnc(s, "AnimationScale", seabed.sway)
      notify(format("sea weed sway %s", seabed.sway == 1 and "on" or "off"))
    end
  end,
  update = function (t, dt)
    local s = seabed.scene
    if not s or s == 0 then return end
    local w = seabed.wreck
    if w then
      AddFlare(w.x, w.y, w.z, 90, "flare", 120, 200, 255, 150 + 100 * sin(t * 150))
    end
  end,
  hud = function ()
    local w = seabed.wreck
    if w then
      detail(format("wreck %.0f, %.0f   flashlight %s", w.x, w.z, seabed.flashlight == 1 and "on" or "off"),
             200, 230, 255)
    end
  end,
}
