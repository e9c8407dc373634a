t = {1, 2}
for k, v in t do
  y = v % 2
end
local s = [==[
%x ]] ]==]
--[[ a 4.0 line comment
--[[ closed ]] z = 1
