#version 450 core
// Scan scene models and their contact maps: placed in camera space (the section plane is
// given there), normals carried along for the facing shading.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 uv;

uniform mat4 modelView;
uniform mat4 projection;
uniform mat3 normalToCamera;

out vec3 cameraPosition;
out vec3 cameraNormal;
out vec4 vertexColor;
out vec2 texCoord;

// A contact map is drawn over its model with the same depths.
invariant gl_Position;

void main()
{
    vec4 p = modelView * vec4(position, 1.0);
    cameraPosition = p.xyz;
    cameraNormal = normalToCamera * normal;
    vertexColor = color;
    texCoord = uv;
    gl_Position = projection * p;
}
