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

out vec3 worldNormal;
out vec4 vertexColor;

void main()
{
    TubeVertex v = vertices[gl_VertexID];
    vec3 rel = v.position - u.cameraPos.xyz;
    float x = dot(rel, u.cameraRight.xyz) / dot(u.cameraRight.xyz, u.cameraRight.xyz) - u.panX;
    float y = dot(rel, u.cameraUp.xyz) / dot(u.cameraUp.xyz, u.cameraUp.xyz) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward.xyz)) * u.depthScale;
    gl_Position = vec4(x, y, depth * 2.0 - 1.0, 1.0);
    worldNormal = v.normal;
    vertexColor = v.color;
}
