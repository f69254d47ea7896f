#version 450 core
// Implant axis tubes: flat colour with a soft headlight.
layout(std140, binding = 1) uniform GizmoUniforms {
    mat4 frame;
#include "inc_meshCamera.glsl"
    float pad4;
    vec3 color; float pad5;
    vec2 factors;
} u;

in vec3 worldNormal;
layout(location = 0) out vec4 fragColor;

void main()
{
    float diffuse = abs(dot(normalize(worldNormal), -normalize(u.cameraForward.xyz)));
    fragColor = vec4(u.color * (0.6 + 0.4 * diffuse), 1.0);
}
