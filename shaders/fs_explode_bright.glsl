#version 450 core
// Bloom, first pass: the bright parts of the ray-marched scene (premultiplied colour), read
// at half resolution through the linear filter (one fetch averages four scene pixels).
in vec2 uv;
layout(location = 0) out vec4 fragColor;

layout(binding = 0) uniform sampler2D scene;

void main()
{
    vec4 c = texture(scene, uv);
    float luminance = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    float weight = smoothstep(0.7, 1.0, luminance);
    fragColor = vec4(c.rgb * weight, weight);
}
