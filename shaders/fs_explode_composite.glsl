#version 450 core
// The explode view's final pass: the scene (premultiplied, transparent where nothing was hit)
// over the view's background, with the blurred bloom added. Parameters: bloom strength,
// the share of the bloom that reaches the empty background, exposure of the scene, and the
// strength of a darkening towards the corners.
in vec2 uv;
layout(location = 0) out vec4 fragColor;

layout(binding = 0) uniform sampler2D scene;
layout(binding = 1) uniform sampler2D bloom;
layout(std140, binding = 0) uniform CompositeParams {
    vec4 params;
} composite;

const vec3 background = vec3(0.04, 0.05, 0.06);

void main()
{
    vec4 s = texture(scene, uv);
    vec3 b = texture(bloom, uv).rgb;
    float bloomShare = mix(composite.params.y, 1.0, clamp(s.a, 0.0, 1.0));
    vec3 color = background * (1.0 - clamp(s.a, 0.0, 1.0)) + s.rgb * composite.params.z +
                 b * composite.params.x * bloomShare;
    vec2 d = uv - 0.5;
    color *= 1.0 - composite.params.w * dot(d, d) * 2.0;
    fragColor = vec4(clamp(color, 0.0, 1.0), 1.0);
}
