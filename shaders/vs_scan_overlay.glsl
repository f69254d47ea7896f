#version 450 core
// Scan scene overlays (marker spheres, segments, text quads) and the backdrop: a shape
// placed by its matrix, or (backdrop) the position taken as clip coordinates.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;

uniform mat4 modelView;
uniform mat4 projection;
uniform int backdrop;

out vec2 texCoord;

void main()
{
    texCoord = uv;
    gl_Position = backdrop == 1 ? vec4(position.xy, 0.0, 1.0) : projection * (modelView * vec4(position, 1.0));
}
