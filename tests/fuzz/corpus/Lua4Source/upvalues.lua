x = 1
function f(a)
  return function() return %a + %x end
end
function obj:m(...) return arg.n end
