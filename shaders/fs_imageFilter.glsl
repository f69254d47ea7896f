#version 450 core
// One filter pass over an 8-bit gray image.
// Modes: 1 sharpening (unsharp mask against a 3x3 binomial blur),
//        2 noise reduction (blend towards a 5x5 binomial blur).
// Strength 0..1 scales the effect; mode 0 never reaches this shader. Colour
// targets are filtered per channel; a gray (R8) target keeps only the first.
in vec2 uv;
out vec4 fragColor;

layout(std140, binding = 0) uniform ImageFilterParams {
    float texelWidth;
    float texelHeight;
    float strength;
    int mode;
} params;

layout(binding = 0) uniform sampler2D sourceImage;

vec3 tap(int dx, int dy)
{
    return texture(sourceImage, uv + vec2(float(dx) * params.texelWidth, float(dy) * params.texelHeight)).rgb;
}

vec3 blur3()
{
    const float w[3] = float[3](1.0, 2.0, 1.0);
    vec3 sum = vec3(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += w[dx + 1] * w[dy + 1] * tap(dx, dy);
    return sum / 16.0;
}

vec3 blur5()
{
    const float w[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
    vec3 sum = vec3(0.0);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += w[dx + 2] * w[dy + 2] * tap(dx, dy);
    return sum / 256.0;
}

void main()
{
    vec3 centre = tap(0, 0);
    float s = clamp(params.strength, 0.0, 1.0);
    vec3 value = centre;
    if (params.mode == 1)
        value = centre + 1.5 * s * (centre - blur3());
    else if (params.mode == 2)
        value = mix(centre, blur5(), s);
    fragColor = vec4(clamp(value, 0.0, 1.0), 1.0);
}
