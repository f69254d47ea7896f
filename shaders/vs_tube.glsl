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
    vec3 cameraPos; float pad0;
    vec3 cameraRight; float pad1;
    vec3 cameraUp; float pad2;
    vec3 cameraForward; float pad3;
    float panX;
    float panY;
    float depthScale;
    float canalOpacity;
} u;

out vec3 worldNormal;
out vec4 vertexColor;

void main()
{
    TubeVertex v = vertices[gl_VertexID];
    vec3 rel = v.position - u.cameraPos;
    float x = dot(rel, u.cameraRight) / dot(u.cameraRight, u.cameraRight) - u.panX;
    float y = dot(rel, u.cameraUp) / dot(u.cameraUp, u.cameraUp) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward)) * u.depthScale;
    gl_Position = vec4(x, y, depth * 2.0 - 1.0, 1.0);
    worldNormal = v.normal;
    vertexColor = v.color;
}
