#version 450 core
// Anatomy surfaces: Blinn-Phong from a light turned by the azimuth around the view axis,
// the material's specular and shininess; the clip plane removes the side its normal
// points to, as the volume pass does.
layout(std140, binding = 1) uniform AnatomyModelUniforms {
#include "inc_meshCamera.glsl"
    float clipFlag;
    vec4 colorOpacity;
    vec4 lightMaterial;
    vec4 clipPlane;
} u;

in vec3 worldPosition;
in vec3 worldNormal;
layout(location = 0) out vec4 fragColor;

void main()
{
    if (u.clipFlag > 0.5 && dot(worldPosition, u.clipPlane.xyz) - u.clipPlane.w > 0.0)
        discard;
    vec3 forward = normalize(u.cameraForward.xyz);
    vec3 right = normalize(u.cameraRight.xyz);
    vec3 up = normalize(u.cameraUp.xyz);
    float azimuth = u.lightMaterial.x;
    vec3 toLight = normalize(-forward + 0.6 * (right * cos(azimuth) + up * sin(azimuth)));
    vec3 toEye = -forward;
    vec3 n = normalize(worldNormal);
    if (dot(n, toEye) < 0.0)
        n = -n; // two-sided
    float diffuse = max(dot(n, toLight), 0.0);
    float specular = u.lightMaterial.y * pow(max(dot(n, normalize(toLight + toEye)), 0.0), max(u.lightMaterial.z, 1.0));
    vec3 color = u.colorOpacity.rgb * (0.25 + 0.75 * diffuse) + vec3(specular);
    fragColor = vec4(color, u.colorOpacity.a);
}
