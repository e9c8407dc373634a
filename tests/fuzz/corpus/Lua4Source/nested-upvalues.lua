function memo(f)
  local c = {}
  return function (n)
    local v = %f(n)
    %c[n] = v
    return v
  end
end
s = [[a [[b]] ]=] c]]
