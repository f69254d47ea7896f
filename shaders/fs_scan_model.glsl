#version 450 core
// Scan scene models, unlit: the colour (texture, vertex colours or the model colour) is
// darkened toward the ambient share as the surface turns away from the viewer, with a faint
// rim at grazing angles. A contact map shows its vertex colours as they are. Both drop the
// half cut away by the section plane.
in vec3 cameraPosition;
in vec3 cameraNormal;
in vec4 vertexColor;
in vec2 texCoord;

uniform vec4 clipPlane;
uniform int contactMap;
uniform int textured;
uniform int vertexColored;
uniform vec3 baseColor;
uniform vec4 shading; // ambient share, facing share, exponent, rim
uniform float opacity;
layout(binding = 0) uniform sampler2D diffuseTexture;

layout(location = 0) out vec4 fragColor;

void main()
{
    if (dot(cameraPosition, clipPlane.xyz) + clipPlane.w < 0.0)
        discard;
    if (contactMap == 1) {
        fragColor = vec4(vertexColor.rgb, vertexColor.a * opacity);
        return;
    }
    vec3 diffuse = textured == 1 ? texture(diffuseTexture, texCoord).rgb
                                 : (vertexColored == 1 ? vertexColor.rgb : baseColor);
    // The view is orthographic: every ray runs along the camera's z axis.
    float facing = abs(dot(normalize(cameraNormal), vec3(0.0, 0.0, 1.0)));
    float light = shading.x + shading.y * pow(max(facing, 0.001), shading.z);
    float rim = shading.w * pow(1.0 - facing, 2.0);
    fragColor = vec4(min(diffuse * light + vec3(rim), vec3(1.0)), opacity);
}
