#version 450 core
// Full-screen quad: a strip of 4 vertices without buffers. `uv` runs 0..1 over the
// target in texture-memory order (0,0 is the first pixel of the first row).
out vec2 uv;

void main()
{
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    vec2 position = corners[gl_VertexID];
    uv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
