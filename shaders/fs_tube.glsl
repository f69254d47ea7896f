#version 450 core
// Nerve-canal tubes: headlight shading, the canal opacity, the pass's alpha factor
// (1 visible, 0.38 ghost) and, in the lens pass, only inside the lens circle.
layout(std140, binding = 1) uniform TubeUniforms {
#include "inc_meshCamera.glsl"
    float canalOpacity;
} u;

// Lens circle in framebuffer pixels (gl_FragCoord), radius 0 = no lens; alpha factor.
layout(std140, binding = 2) uniform LensBlock {
    vec4 lens;
} lensBlock;

in vec3 worldNormal;
in vec4 vertexColor;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec4 lens = lensBlock.lens;
    if (lens.z > 0.0 && distance(gl_FragCoord.xy, lens.xy) > lens.z)
        discard;
    vec3 n = normalize(worldNormal);
    vec3 toEye = -normalize(u.cameraForward.xyz);
    float diffuse = abs(dot(n, toEye));
    vec3 color = vertexColor.rgb * (0.35 + 0.65 * diffuse) + vec3(0.25) * pow(diffuse, 24.0);
    fragColor = vec4(color, vertexColor.a * u.canalOpacity * lens.w);
}
