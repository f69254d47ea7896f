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
#include "inc_meshProjection.glsl"

out vec3 worldPosition;
out vec3 worldNormal;

void main()
{
    AnatomyVertex v = vertices[gl_VertexID];
    gl_Position = meshClipPosition(v.position);
    worldPosition = v.position;
    worldNormal = v.normal;
}
