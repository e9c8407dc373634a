-- Materials of the demo: the engine makes "default" itself when this file defines none.
print("Materials: loaded")

-- A live panel: the texture "panel" is redrawn ten times a second by DrawPanel (scripts\main.lua).
Material("panel", "render2texture", 1, "DrawPanel", 128, 128, 0.1)
