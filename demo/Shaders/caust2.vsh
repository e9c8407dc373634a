; Caustics over models under water: the animated caustic texture is laid over the model from
; above, its coordinates taken from the world x/z and drifting with time, brighter where the
; surface faces the sun and fading with depth. Drawn additively over the lit model.
;  v0 position, v1 normal, v2 texture coordinate (unused)
;  c0 zero, c1 (1, 0.5, 0.2, 0.05), c4-c7 world x view x projection, c12-c15 world,
;  c19 toward the sun in object space, c21 depth factor, c24 (scale u, scale v, drift u, drift v)
vs.1.1
m4x4 oPos, v0, c4
m4x4 r0, v0, c12
mad oT0.xy, r0.xz, c24.xy, c24.zw
mov oT0.zw, c1.xx
dp3 r1.x, v1, c19
max r1.x, r1.x, c0.x
add r1.x, r1.x, c1.z
mul oD0.xyz, r1.xxx, c21.xyz
mov oD0.w, c1.x
