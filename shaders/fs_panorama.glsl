#version 450 core
// A panoramic image: column c follows curve sample c (a point and the unit normal
// of the arch in the axial plane, mm), rows run down through the height of the
// volume (the top row is the highest slice). Each pixel is the maximum of K
// samples spread along the normal over the slab, windowed to gray.
out vec4 fragColor;

layout(std140, binding = 0) uniform PanoramaUniforms {
    vec4 inverseSpacing;
    int imageWidth;
    int imageHeight;
    int slabSampleCount;
    float pixelMM;
    float halfSlabMM;
    float rescaleSlope;
    float rescaleIntercept;
    float windowCenter;
    float windowWidth;
    uint isMonochrome1;
    uint padding0;
    uint padding1;
} p;

layout(std430, binding = 1) readonly buffer CurveSamples {
    vec4 samples[]; // (x, y, nx, ny) per image column
};

layout(binding = 0) uniform sampler3D volume;

void main()
{
    int column = clamp(int(gl_FragCoord.x), 0, p.imageWidth - 1);
    // The first row of the target is the top of the image.
    float zMM = p.pixelMM * (float(p.imageHeight) - gl_FragCoord.y);
    vec4 s = samples[column];
    vec3 toTexture = p.inverseSpacing.xyz / vec3(textureSize(volume, 0));
    vec3 halfTexel = 0.5 / vec3(textureSize(volume, 0));

    float highest = -3.0e38;
    int count = max(p.slabSampleCount, 1);
    for (int j = 0; j < count; ++j) {
        float offset = count == 1 ? 0.0 : p.pixelMM * float(j) - p.halfSlabMM;
        vec3 position = vec3(s.xy + s.zw * offset, zMM);
        highest = max(highest, texture(volume, position * toTexture + halfTexel).r);
    }
    float hu = highest * p.rescaleSlope + p.rescaleIntercept;
    if (p.isMonochrome1 != 0u)
        hu = 2.0 * p.windowCenter - hu;
    float t = clamp((hu - (p.windowCenter - 0.5 * p.windowWidth)) / p.windowWidth, 0.0, 1.0);
    float gray = floor(t * 255.0 + 1e-4) / 255.0;
    fragColor = vec4(gray, gray, gray, 1.0);
}
