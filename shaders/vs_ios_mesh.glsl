#version 450 core
// Registered intra-oral scans: packed 32-byte vertices (position, normal, uv) read by
// number, placed by the scan's model matrix, projected with the shared camera rule.
layout(std430, binding = 0) readonly buffer ScanVertices { float data[]; };

layout(std140, binding = 1) uniform ScanUniforms {
    mat4 model;
#include "inc_meshCamera.glsl"
    float opacity;
    vec4 color;
    int hasTexture;
} u;
#include "inc_meshProjection.glsl"

out vec3 worldNormal;
out vec2 texCoord;

void main()
{
    int base = gl_VertexID * 8;
    vec3 position = vec3(data[base], data[base + 1], data[base + 2]);
    vec3 normal = vec3(data[base + 3], data[base + 4], data[base + 5]);
    texCoord = vec2(data[base + 6], data[base + 7]);
    vec4 world = u.model * vec4(position, 1.0);
    gl_Position = meshClipPosition(world.xyz / max(abs(world.w), 1e-8));
    worldNormal = mat3(u.model) * normal;
}
