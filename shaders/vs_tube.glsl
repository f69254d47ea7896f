#version 450 core
// Nerve-canal tubes: vertices read by number from the storage buffer (48-byte TubeVertex),
// projected with the shared orthographic camera block. Depth = distance along forward
// times the depth scale, the rule of the volume pass.
struct TubeVertex {
    vec3 position;
    vec3 normal;
    vec4 color;
};
layout(std430, binding = 0) readonly buffer TubeVertices { TubeVertex vertices[]; };

layout(std140, binding = 1) uniform TubeUniforms {
#include "inc_meshCamera.glsl"
    float canalOpacity;
} u;
#include "inc_meshProjection.glsl"

out vec3 worldNormal;
out vec4 vertexColor;

void main()
{
    TubeVertex v = vertices[gl_VertexID];
    gl_Position = meshClipPosition(v.position);
    worldNormal = v.normal;
    vertexColor = v.color;
}
