-- Where the demo's on-screen pieces go. Each piece has a place of its own in the table `layout`,
-- made anew every frame from the screen's size and from how many lines each piece has, and a dark
-- backing so that it reads over bright sand and sky. No two places overlap and none leaves the
-- screen:
--
--   title                                      panel    (the live panel)
--   keys      (hides after KEYS_SECONDS)       counter  (the skipper's orders and stories)
--                                              photo    (the last photograph's thumbnail)
--   dialogue  (while the skipper talks)        preview  (the boat turning)
--   status    (notes first, then the features' status lines)
--
-- Every text drawn goes through layout_text, which keeps it inside its place and remembers where
-- it went in layout.drawn (the frame's text rectangles: name, x, y, w, h and the text).
layout = { places = {}, drawn = {}, font = 0, line = 18 }
KEYS_SECONDS = 12
-- The order in which the places are listed (and checked).
layout_names = { "title", "keys", "dialogue", "status", "panel", "counter", "photo", "preview" }

-- The font follows the screen's height: 15 pixels on 600 lines.
function layout_font()
  local W, H = ScrSize()
  ScrFont(0)
  if ScrStringSize("x") == 0 then
    layout.size = max(10, floor(H * 15 / 600))
    ScrAddFont("DejaVu Sans", layout.size, 1)
  end
  local _, h = ScrStringSize("Ag")
  layout.line = max(h, 10) + 2
end

-- The places for this frame: keys, dialogue and status are how many lines each needs (0: none).
function layout_make(keys, dialogue, status)
  local W, H = ScrSize()
  local s = min(W / 800, H / 600)
  local m = floor(8 * s)                    -- the margin between places
  local pad = 4
  local line = layout.line
  local col = floor(180 * s)                -- the right-hand column
  local right = W - m - col
  local left = right - 2 * m                -- the left side's width
  local P = {}
  P.title = { x = m, y = m, w = W - 2 * m, h = line + 2 * pad }
  local top = P.title.y + P.title.h + m
  P.panel = { x = right, y = top, w = col, h = col }
  P.counter = { x = right, y = P.panel.y + P.panel.h + m, w = col, h = line + 2 * pad }
  P.photo = { x = right, y = P.counter.y + P.counter.h + m, w = col, h = floor(col * 3 / 4) + line + 3 * pad }
  P.preview = { x = right, y = P.photo.y + P.photo.h + m, w = col, h = 0 }
  P.preview.h = H - m - P.preview.y
  local bottom = H - m
  if status > 0 then
    P.status = { x = m, w = left, h = status * line + 2 * pad }
    P.status.y = bottom - P.status.h
    bottom = P.status.y - m
  end
  if dialogue > 0 then
    P.dialogue = { x = m, w = left, h = dialogue * line + 2 * pad }
    P.dialogue.y = bottom - P.dialogue.h
    bottom = P.dialogue.y - m
  end
  -- The key list gives way to the dialogue and the status lines when the screen is too small.
  if keys > 0 and top + keys * line + 2 * pad <= bottom then
    P.keys = { x = m, y = top, w = left, h = keys * line + 2 * pad }
  end
  layout.places = P
  layout.drawn = {}
  return P
end

-- A place's dark backing; a place this frame does not have draws nothing.
function layout_backing(name, a)
  local p = layout.places[name]
  if p then ScrRect("", p.x, p.y, p.w, p.h, 1, 0, 10, 25, a or 170) end
  return p
end

-- Text on line `row` of a place (0 the first, -1 the last), cut to the place's width. Returns 1
-- when it was drawn.
function layout_text(name, row, text, r, g, b)
  local p = layout.places[name]
  if not p then return 0 end
  local pad = 4
  local y = p.y + pad + row * layout.line
  if row < 0 then y = p.y + p.h - pad + row * layout.line end
  if y < p.y or y + layout.line > p.y + p.h then return 0 end
  ScrFont(0)
  local fit = ScrStringClip(text, p.w - 2 * pad)
  local w, h = ScrStringSize(fit)
  ScrRect("$" .. fit, p.x + pad, y, p.w - 2 * pad, layout.line, 1, r or 255, g or 255, b or 255, 255)
  tinsert(layout.drawn, { name = name, x = p.x + pad, y = y, w = w, h = h, text = fit })
  return 1
end

-- A picture (a texture's name, or "^" and an object) filling a place, less a border.
function layout_picture(name, what, border, caption)
  local p = layout.places[name]
  if not p then return end
  local b = border or 0
  local h = p.h - 2 * b
  if caption then h = h - layout.line - 4 end   -- room for a caption on the last line
  ScrRect(what, p.x + b, p.y + b, p.w - 2 * b, h, 1, 255, 255, 255, 255)
end

-- Notes tell for a few seconds what a key did; they stand first among the status lines.
notes = {}

function notify(text)
  tinsert(notes, { text = text, until_ = GetTime() + 4 })
  if getn(notes) > 3 then tremove(notes, 1) end
  print("Demo: " .. text)
end

function current_notes()
  local now, live = GetTime(), {}
  for i = 1, getn(notes) do
    if notes[i].until_ > now then tinsert(live, notes[i]) end
  end
  notes = live
  return live
end

-- For the tests: every place and every text rectangle of the frame, one log line each.
function layout_report()
  local W, H = ScrSize()
  print(format("Layout: screen %d %d", W, H))
  for i = 1, getn(layout_names) do
    local p = layout.places[layout_names[i]]
    if p then print(format("Layout: place %s %d %d %d %d", layout_names[i], p.x, p.y, p.w, p.h)) end
  end
  for i = 1, getn(layout.drawn) do
    local d = layout.drawn[i]
    print(format("Layout: text %s %d %d %d %d %s", d.name, d.x, d.y, d.w, d.h, d.text))
  end
end
