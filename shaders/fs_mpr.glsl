#version 450 core
// One oblique slice or slab of a volume, windowed to gray, optionally fused in
// colour with a second volume. Pixel (i, j) of the target lies at
// centre + u * (x - 0.5) * width + v * (y - 0.5) * height with (x, y) the target
// coordinates 0..1 (y = 0 is the first row of the target, the top of the image).
// Positions are millimetres in the volume frame; voxel centre i sits at i * spacing.
//
// MPR_WITH_OVERLAY 0 compiles the gray-only variant: a software rasteriser runs
// every texture read of a uniform branch, so the gray pass must not contain the
// overlay's.
#ifndef MPR_WITH_OVERLAY
#define MPR_WITH_OVERLAY 1
#endif

in vec2 uv;
out vec4 fragColor;

layout(std140, binding = 0) uniform MPRUniforms {
    vec4 centerMM;
    vec4 uMM;
    vec4 vMM;
    vec4 nMM;
    vec4 inverseSpacing;
    vec4 sizeThicknessWindowCenter; // width mm, height mm, thickness mm, window centre
    float windowWidth;
    float rescaleSlope;
    float rescaleIntercept;
    int slabSampleCount;
    uint slabMode; // 0 average, 1 maximum, 2 minimum
    uint isMonochrome1;
    uint padding0;
    uint padding1;
    mat4 overlayMatrix; // main-volume mm -> overlay texture coordinates
    vec4 overlayTint;
    float overlayOpacity;
    float overlayWindowCenter;
    float overlayWindowWidth;
    float overlayRescaleSlope;
    float overlayRescaleIntercept;
    uint overlayPresent;
    uint overlayIsMonochrome1;
    uint overlaySolo;
    vec4 densityMap;
    vec4 overlayDensityMap;
} p;

layout(binding = 0) uniform sampler3D mainVolume;
layout(binding = 1) uniform sampler3D overlayVolume;

// (a, b, c, d): HU' = d + (HU - a) * (HU < a ? b : c); (0, 1, 1, 0) is the identity.
float remap(float hu, vec4 m)
{
    return m.w + (hu - m.x) * (hu < m.x ? m.y : m.z);
}

// The CPU window/level: values at or below the lower edge black, at or above the
// upper edge white, in between truncated to 255 levels.
float windowed(float hu, float centre, float width, bool monochrome1)
{
    if (monochrome1)
        hu = 2.0 * centre - hu;
    float t = clamp((hu - (centre - 0.5 * width)) / width, 0.0, 1.0);
    return floor(t * 255.0 + 1e-4) / 255.0;
}

float combine(float accumulated, float value, uint mode)
{
    if (mode == 1u)
        return max(accumulated, value);
    if (mode == 2u)
        return min(accumulated, value);
    return accumulated + value;
}

// Slab samples sit at the centres of `count` equal parts of the slab.
vec3 samplePosition(vec3 position, int k, int count)
{
    float offset = count == 1 ? 0.0 : ((float(k) + 0.5) / float(count) - 0.5) * p.sizeThicknessWindowCenter.z;
    return position + p.nMM.xyz * offset;
}

void main()
{
    vec3 position = p.centerMM.xyz + p.uMM.xyz * ((uv.x - 0.5) * p.sizeThicknessWindowCenter.x)
                  + p.vMM.xyz * ((uv.y - 0.5) * p.sizeThicknessWindowCenter.y);
    vec3 toTexture = p.inverseSpacing.xyz / vec3(textureSize(mainVolume, 0));
    vec3 halfTexel = 0.5 / vec3(textureSize(mainVolume, 0));
    bool withOverlay = p.overlayPresent != 0u;

    int count = max(p.slabSampleCount, 1);
    float start = p.slabMode == 1u ? -3.0e38 : (p.slabMode == 2u ? 3.0e38 : 0.0);
    float mainValue = start;
    float overlayValue = start;
    for (int k = 0; k < count; ++k) {
        vec3 q = samplePosition(position, k, count);
        float hu = textureLod(mainVolume, q * toTexture + halfTexel, 0.0).r * p.rescaleSlope + p.rescaleIntercept;
        mainValue = combine(mainValue, hu, p.slabMode);
#if MPR_WITH_OVERLAY
        if (withOverlay) {
            vec3 overlayCoordinate = (p.overlayMatrix * vec4(q, 1.0)).xyz;
            float overlayHU = texture(overlayVolume, overlayCoordinate).r * p.overlayRescaleSlope
                            + p.overlayRescaleIntercept;
            overlayValue = combine(overlayValue, overlayHU, p.slabMode);
        }
#endif
    }
    if (p.slabMode != 1u && p.slabMode != 2u) {
        mainValue /= float(count);
        overlayValue /= float(count);
    }

    float gray = windowed(remap(mainValue, p.densityMap), p.sizeThicknessWindowCenter.w, p.windowWidth,
                          p.isMonochrome1 != 0u);
    vec3 colour = vec3(gray);
#if MPR_WITH_OVERLAY
    if (withOverlay) {
        float level = windowed(remap(overlayValue, p.overlayDensityMap), p.overlayWindowCenter,
                               p.overlayWindowWidth, p.overlayIsMonochrome1 != 0u);
        colour = p.overlaySolo != 0u ? p.overlayTint.rgb * level
                                     : mix(colour, p.overlayTint.rgb, clamp(p.overlayOpacity, 0.0, 1.0) * level);
    }
#endif
    fragColor = vec4(colour, 1.0);
}
