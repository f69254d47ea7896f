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
#include "inc_meshProjection.glsl"

out vec3 worldNormal;

void main()
{
    GizmoVertex v = vertices[gl_VertexID];
    vec3 world = (u.frame * vec4(v.position, 1.0)).xyz;
    // Axis tubes never drop out at the depth range's ends.
    vec3 view = meshViewPosition(world);
    gl_Position = vec4(view.xy, clamp(view.z, 0.0, 1.0) * 2.0 - 1.0, 1.0);
    worldNormal = normalize(mat3(u.frame) * v.normal);
}
