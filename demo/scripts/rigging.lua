-- Rigging: a diver bobs on the spot until R hits him and he goes limp as a rag doll; the boat's
-- anchor hangs on a rope that swings along behind it and breaks on X (X again lowers a new one);
-- a jellyfish's tentacles are soft-body particles (CP_) that sway under the water, drawn as ropes.
VK_R = 82
VK_X = 88

rig = { limp = 0, broken = 0, anchor_y = -200, sink = 0 }

-- Where the rope leaves the boat: its stern, a little above the water.
function rig_stern()
  local a = ship.heading + 180
  return ship.x + 140 * sin(a), 30, ship.z + 140 * cos(a)
end

function rig_lower_anchor()
  local x, y, z = rig_stern()
  rig.ax, rig.az = x, z
  rig.anchor_y = -200
  Cmd(rig.rope, format("init 12 %f %f %f %f %f %f", x, y, z, x, rig.anchor_y, z))
  Cmd(rig.rope, "invmass 0 0")
  Cmd(rig.rope, "invmass 12 0")
  rig.broken = 0
  if rig.lost then
    Destroy(rig.lost)
    rig.lost = nil
  end
end

-- The rope parts a third of the way down: the upper part stays on the boat, the lower part goes
-- down with the anchor to the sea bed.
function rig_break_rope()
  local x, y, z = rig_stern()
  local cut = y + (rig.anchor_y - y) / 3
  Cmd(rig.rope, format("init 4 %f %f %f %f %f %f", x, y, z, x, cut, z))
  Cmd(rig.rope, "invmass 0 0")
  rig.lost = InsertRope()
  Cmd(rig.lost, "texture rope")
  Cmd(rig.lost, "radius 2")
  Cmd(rig.lost, format("init 8 %f %f %f %f %f %f", rig.ax, cut, rig.az, rig.ax, rig.anchor_y, rig.az))
  Cmd(rig.lost, "invmass 8 0")
  rig.broken = 1
end

-- The anchor follows below the stern with some lag while it hangs; cut loose, it sinks.
function rig_anchor(dt)
  if rig.broken == 1 then
    rig.anchor_y = max(rig.anchor_y - 80 * dt, -250)
    Cmd(rig.lost, format("pos 8 %f %f %f", rig.ax, rig.anchor_y, rig.az))
  else
    local x, y, z = rig_stern()
    Cmd(rig.rope, format("pos 0 %f %f %f", x, y, z))
    rig.ax = rig.ax + (x - rig.ax) * min(1, dt * 0.8)
    rig.az = rig.az + (z - rig.az) * min(1, dt * 0.8)
    Cmd(rig.rope, format("pos 12 %f %f %f", rig.ax, rig.anchor_y, rig.az))
  end
  SetPosition(rig.anchor, rig.ax, rig.anchor_y, rig.az)
end

-- The jellyfish: four tentacles of six particles hanging from the bell's rim, kept apart by soft
-- constraints, pushed by pulses of the bell.
function rig_make_jelly()
  rig.jelly = InsertObject("jelly", 220, -110, -160)
  if not rig.jelly or rig.jelly == 0 then
    rig.jelly = nil
    return
  end
  CP_enable(rig.jelly, 1)
  CP_setGravity(rig.jelly, 0, -40, 0)
  rig.tentacles = {}
  for t = 1, 4 do
    local a = t * 90
    for i = 0, 5 do
      CP_addParticle(rig.jelly, format("t%d_%d", t, i), 220 + 30 * sin(a), -110 - i * 18, -160 + 30 * cos(a),
                     i == 0 and 0 or 1, 3)
      if i > 0 then CP_addConstraint(rig.jelly, "", format("t%d_%d", t, i - 1), format("t%d_%d", t, i), 18) end
    end
    if t > 1 then
      CP_addSoftConstraint(rig.jelly, "", format("t%d_5", t - 1), format("t%d_5", t), 40)
    end
    local rope = InsertRope()
    Cmd(rope, "texture jelly")
    Cmd(rope, "radius 2.5")
    Cmd(rope, "gravity 0")
    Cmd(rope, "init 5 0 -110 0 0 -200 0")
    rig.tentacles[t] = rope
  end
end

function rig_jelly(t, dt)
  if not alive(rig.jelly) then return end
  -- The bell bobs and drifts in a slow circle; the tentacles' tops ride on its rim.
  local bx, by, bz = 220 + 40 * sin(t * 8), -110 + 12 * sin(t * 70), -160 + 40 * cos(t * 8)
  SetPosition(rig.jelly, bx, by, bz)
  for k = 1, 4 do
    local a = k * 90
    CP_move(rig.jelly, format("t%d_0", k), bx + 30 * sin(a), by, bz + 30 * cos(a))
    if mod(floor(t * 0.8), 2) == 0 then
      CP_accelerate(rig.jelly, format("t%d_5", k), 300 * sin(t * 90 + a), 0, 300 * cos(t * 90 + a))
    end
  end
  CP_iterate(rig.jelly, dt)
  for k = 1, 4 do
    for i = 0, 5 do
      local x, y, z = CP_getPos(rig.jelly, format("t%d_%d", k, i))
      Cmd(rig.tentacles[k], format("pos %d %f %f %f", i, x, y, z))
    end
  end
end

function rig_make_diver()
  rig.diver = InsertObject("diver", -220, -200, 260)
  if not rig.diver or rig.diver == 0 or not phys.world then
    rig.diver = nil
    return
  end
  skeleton(phys.world, "diver", "diver.skel")
  for _, bone in { "legs", "hips", "chest", "head" } do
    skeleton_subbone(phys.world, "diver", bone, bone)
  end
end

-- Hit: the skeleton takes the diver's pose, his vertices go to its bones and it becomes a rag doll
-- that tumbles away from the blow and settles on the sea bed.
function rig_go_limp()
  if not rig.diver or rig.limp == 1 then return end
  skeleton_align(phys.world, "diver", rig.diver)
  skeleton_vtxassign(phys.world, "diver", rig.diver)
  skeleton_addragdoll(phys.world, "diver", 1)
  skeleton_boneforce(phys.world, "diver", "chest", 0.02, 0.01, 0)
  rig.limp = 1
end

feature{
  name = "rigging",
  keys = "R: the diver goes limp   X: break the anchor rope",
  init = function ()
    rig.limp, rig.broken, rig.lost = 0, 0, nil
    rig.anchor = InsertObject("anchor", 0, rig.anchor_y, 0)
    rig.rope = InsertRope()
    Cmd(rig.rope, "texture rope")
    Cmd(rig.rope, "radius 2")
    rig_lower_anchor()
    rig_make_jelly()
    rig_make_diver()
  end,
  key = function (vk)
    if vk == VK_R then
      if rig.diver and rig.limp == 0 then notify("the diver is hit and goes limp") end
      rig_go_limp()
    end
    if vk == VK_X and rig.rope then
      if rig.broken == 1 then
        rig_lower_anchor()
        notify("a new anchor rope lowered")
      else
        rig_break_rope()
        notify("the anchor rope breaks")
      end
    end
  end,
  update = function (t, dt)
    if not rig.rope then return end
    rig_anchor(dt)
    rig_jelly(t, dt)
    -- Swimming on the spot: the diver bobs and turns until he is hit.
    if rig.diver and rig.limp == 0 then
      SetPosition(rig.diver, -220, -200 + 10 * sin(t * 90), 260)
      SetEulerRotation(rig.diver, 0.25 * sin(t * 40), t * 0.6, 0)
    end
  end,
  hud = function ()
    if not rig.rope then return end
    detail(format("Rigging: diver %s, anchor rope %s, jellyfish %s", rig.limp == 1 and "limp" or "swimming",
                  rig.broken == 1 and "broken" or "holding", rig.jelly and "swaying" or "missing"), 255, 220, 160)
  end,
}
