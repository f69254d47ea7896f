#version 450 core
// Implant and miniscrew meshes in implant-local millimetres (32-byte ImplantVertex),
// placed by the model matrix and projected with the shared camera block.
struct ImplantVertex {
    vec3 position;
    vec4 normalAndLight;
};
layout(std430, binding = 0) readonly buffer ImplantVertices { ImplantVertex vertices[]; };

layout(std140, binding = 1) uniform ImplantUniforms {
    mat4 model;
#include "inc_meshCamera.glsl"
    float pad4;
    vec3 color; float pad5;
    vec2 factors;
} u;
#include "inc_meshProjection.glsl"

out vec3 worldNormal;
out float lightFactor;

void main()
{
    ImplantVertex v = vertices[gl_VertexID];
    vec3 world = (u.model * vec4(v.position, 1.0)).xyz;
    gl_Position = meshClipPosition(world);
    worldNormal = mat3(u.model) * v.normalAndLight.xyz;
    lightFactor = v.normalAndLight.w;
}
