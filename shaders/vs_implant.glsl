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
out float lightFactor;

void main()
{
    ImplantVertex v = vertices[gl_VertexID];
    vec3 world = (u.model * vec4(v.position, 1.0)).xyz;
    vec3 rel = world - u.cameraPos;
    float x = dot(rel, u.cameraRight) / dot(u.cameraRight, u.cameraRight) - u.panX;
    float y = dot(rel, u.cameraUp) / dot(u.cameraUp, u.cameraUp) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward)) * u.depthScale;
    gl_Position = vec4(x, y, depth * 2.0 - 1.0, 1.0);
    worldNormal = mat3(u.model) * v.normalAndLight.xyz;
    lightFactor = v.normalAndLight.w;
}
