#version 450 core
// Scan scene overlays: a flat colour, a text quad (the colour through the text's coverage)
// or the backdrop image.
in vec2 texCoord;

uniform int mode; // 0 flat, 1 text, 2 backdrop
uniform vec4 color;
layout(binding = 0) uniform sampler2D image;

layout(location = 0) out vec4 fragColor;

void main()
{
    if (mode == 2) {
        fragColor = vec4(texture(image, texCoord).rgb, 1.0);
        return;
    }
    if (mode == 1) {
        float coverage = texture(image, texCoord).a;
        if (coverage <= 0.0)
            discard;
        fragColor = vec4(color.rgb, color.a * coverage);
        return;
    }
    fragColor = color;
}
