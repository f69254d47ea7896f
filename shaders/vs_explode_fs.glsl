#version 450 core
// Full-screen triangle of 3 vertices without buffers for the explode view's screen passes.
// `uv` runs 0..1 over the target in texture-memory order, as with vs_quad.
out vec2 uv;

void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
