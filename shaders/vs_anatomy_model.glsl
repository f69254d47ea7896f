#version 450 core
// Anatomy surfaces: 32-byte vertices (position, normal) read by number, projected with
// the camera rows of the 128-byte block.
struct AnatomyVertex {
    vec3 position;
    vec3 normal;
};
layout(std430, binding = 0) readonly buffer AnatomyVertices { AnatomyVertex vertices[]; };

layout(std140, binding = 1) uniform AnatomyModelUniforms {
#include "inc_meshCamera.glsl"
    float clipFlag;
    vec4 colorOpacity;  // rgb, opacity of this draw
    vec4 lightMaterial; // azimuth (rad), specular, shininess, 0
    vec4 clipPlane;     // unit normal, distance
} u;

out vec3 worldPosition;
out vec3 worldNormal;

void main()
{
    AnatomyVertex v = vertices[gl_VertexID];
    vec3 rel = v.position - u.cameraPos.xyz;
    float x = dot(rel, u.cameraRight.xyz) / dot(u.cameraRight.xyz, u.cameraRight.xyz) - u.panX;
    float y = dot(rel, u.cameraUp.xyz) / dot(u.cameraUp.xyz, u.cameraUp.xyz) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward.xyz)) * u.depthScale;
    gl_Position = vec4(x, y, depth * 2.0 - 1.0, 1.0);
    worldPosition = v.position;
    worldNormal = v.normal;
}
