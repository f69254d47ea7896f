#version 450 core
// Bloom, blur pass: a 9-tap Gaussian along one direction (`texelStep`: one texel along x or
// y); run once horizontally and once vertically.
in vec2 uv;
layout(location = 0) out vec4 fragColor;

layout(binding = 0) uniform sampler2D source;
layout(std140, binding = 0) uniform BlurParams {
    vec2 texelStep;
} blur;

void main()
{
    const float weights[5] = float[5](0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162);
    vec4 sum = texture(source, uv) * weights[0];
    for (int i = 1; i < 5; ++i) {
        vec2 offset = blur.texelStep * float(i);
        sum += texture(source, uv + offset) * weights[i];
        sum += texture(source, uv - offset) * weights[i];
    }
    fragColor = sum;
}
