#version 450 core
// Implant axis tubes: the unit tube placed by the axis frame (side vectors scaled to a
// constant screen width, the axis to half the implant length).
struct GizmoVertex {
    vec3 position;
    vec3 normal;
};
layout(std430, binding = 0) readonly buffer GizmoVertices { GizmoVertex vertices[]; };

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

out vec3 worldNormal;

void main()
{
    GizmoVertex v = vertices[gl_VertexID];
    vec3 world = (u.frame * vec4(v.position, 1.0)).xyz;
    vec3 rel = world - u.cameraPos;
    float x = dot(rel, u.cameraRight) / dot(u.cameraRight, u.cameraRight) - u.panX;
    float y = dot(rel, u.cameraUp) / dot(u.cameraUp, u.cameraUp) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward)) * u.depthScale;
    gl_Position = vec4(x, y, clamp(depth, 0.0, 1.0) * 2.0 - 1.0, 1.0);
    worldNormal = normalize(mat3(u.frame) * v.normal);
}
