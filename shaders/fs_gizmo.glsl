#version 450 core
// Implant axis tubes: flat colour with a soft headlight.
layout(std140, binding = 1) uniform GizmoUniforms {
    mat4 frame;
    vec3 cameraPos; float pad0;
    vec3 cameraRight; float pad1;
    vec3 cameraUp; float pad2;
    vec3 cameraForward; float pad3;
    float panX;
    float panY;
    float depthScale;
    float pad4;
    vec3 color; float pad5;
    vec2 factors;
} u;

in vec3 worldNormal;
layout(location = 0) out vec4 fragColor;

void main()
{
    float diffuse = abs(dot(normalize(worldNormal), -normalize(u.cameraForward)));
    fragColor = vec4(u.color * (0.6 + 0.4 * diffuse), 1.0);
}
