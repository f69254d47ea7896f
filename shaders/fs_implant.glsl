#version 450 core
// Implants: the safety colour lit by a headlight; factor x weighs the specular
// highlight, factor y its sharpness. Ghost passes scale alpha by the lens block's factor.
layout(std140, binding = 1) uniform ImplantUniforms {
    mat4 model;
#include "inc_meshCamera.glsl"
    float pad4;
    vec3 color; float pad5;
    vec2 factors;
} u;

layout(std140, binding = 2) uniform LensBlock {
    vec4 lens;
} lensBlock;

in vec3 worldNormal;
in float lightFactor;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec4 lens = lensBlock.lens;
    if (lens.z > 0.0 && distance(gl_FragCoord.xy, lens.xy) > lens.z)
        discard;
    vec3 n = normalize(worldNormal);
    vec3 toEye = -normalize(u.cameraForward.xyz);
    float diffuse = abs(dot(n, toEye));
    float shininess = mix(8.0, 64.0, clamp(u.factors.y, 0.0, 1.0));
    vec3 lit = u.color * (0.3 + 0.7 * diffuse) * lightFactor + vec3(u.factors.x * 0.5) * pow(diffuse, shininess);
    fragColor = vec4(lit, lens.w);
}
