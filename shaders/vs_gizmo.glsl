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
#include "inc_meshCamera.glsl"
    float pad4;
    vec3 color; float pad5;
    vec2 factors;
} u;

out vec3 worldNormal;

void main()
{
    GizmoVertex v = vertices[gl_VertexID];
    vec3 world = (u.frame * vec4(v.position, 1.0)).xyz;
    vec3 rel = world - u.cameraPos.xyz;
    float x = dot(rel, u.cameraRight.xyz) / dot(u.cameraRight.xyz, u.cameraRight.xyz) - u.panX;
    float y = dot(rel, u.cameraUp.xyz) / dot(u.cameraUp.xyz, u.cameraUp.xyz) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward.xyz)) * u.depthScale;
    gl_Position = vec4(x, y, clamp(depth, 0.0, 1.0) * 2.0 - 1.0, 1.0);
    worldNormal = normalize(mat3(u.frame) * v.normal);
}
