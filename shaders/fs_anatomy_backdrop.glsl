#version 450 core
// Background of the anatomy view: a dark vertical gradient.
in vec2 uv;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 bottom = vec3(0.05, 0.06, 0.08);
    vec3 top = vec3(0.16, 0.18, 0.22);
    fragColor = vec4(mix(bottom, top, uv.y), 1.0);
}
