vs.1.1
def c5, 1, 2, 3, 4
mov a0.x, v0.x
m4x4 oPos, v0, c[a0.x + 4]
m3x3 r1.xyz, v1, c8
lit r2, r1
logp r3, r2.w
expp r4, -r3.y
rcp r5.x, r4.z
mad oD0, r5.x, c5, -r2
mov oT0, v2 ; comment
