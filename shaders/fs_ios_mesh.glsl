#version 450 core
// Registered intra-oral scans: model colour (or texture) under a headlight, with the
// scan opacity.
layout(std140, binding = 1) uniform ScanUniforms {
    mat4 model;
#include "inc_meshCamera.glsl"
    float opacity;
    vec4 color;
    int hasTexture;
} u;

layout(binding = 0) uniform sampler2D scanTexture;

in vec3 worldNormal;
in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 base = u.color.rgb;
    if (u.hasTexture == 1)
        base = texture(scanTexture, texCoord).rgb;
    float diffuse = abs(dot(normalize(worldNormal), -normalize(u.cameraForward.xyz)));
    fragColor = vec4(base * (0.3 + 0.7 * diffuse), u.opacity);
}
