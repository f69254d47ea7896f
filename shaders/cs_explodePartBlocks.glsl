#version 450 core
// Which parts of the explode view may show something in each 8-voxel block of the volume:
// bit (label - 3) of r for a tooth label 3...34, bit (label - 1) of g for a jaw side 1 or 2,
// set where a cell of the explode mask with that label meets the block and the block's
// largest value (its border included, from "cs_volumeBlockMax") is visible. The exploded ray
// march needs no sample in a block where no part that could own the ray has its bit.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0) uniform sampler3D blockMax;
layout(binding = 1) uniform usampler3D labels;
layout(rg32ui, binding = 0) uniform writeonly uimage3D partBlocks;
// The block's edge and the volume's extent in mm, as the ray march computes them.
layout(location = 0) uniform vec3 blockMM;
layout(location = 1) uniform vec3 volumeMaxMM;
// Stored value to HU (slope, intercept), the density map, and the lowest HU that shows.
layout(location = 2) uniform vec2 rescale;
layout(location = 3) uniform vec4 densityCalib;
layout(location = 4) uniform float visibleHU;

void main()
{
    ivec3 block = ivec3(gl_GlobalInvocationID);
    ivec3 blocks = imageSize(partBlocks);
    if (any(greaterThanEqual(block, blocks)))
        return;
    float hu = texelFetch(blockMax, block, 0).r * rescale.x + rescale.y;
    hu = densityCalib.w + (hu - densityCalib.x) * (hu < densityCalib.x ? densityCalib.y : densityCalib.z);
    uvec2 bits = uvec2(0u);
    if (hu >= visibleHU) {
        // Every mask cell that a point of the block reads, a rounding error either side
        // included; points beyond the volume fall into the outer blocks and cells.
        ivec3 size = textureSize(labels, 0);
        vec3 perMM = vec3(size) / max(volumeMaxMM, vec3(1e-6));
        ivec3 first = clamp(ivec3(floor(vec3(block) * blockMM * perMM - 1e-3)), ivec3(0), size - 1);
        ivec3 last = clamp(ivec3(floor(vec3(block + 1) * blockMM * perMM + 1e-3)), ivec3(0), size - 1);
        last = mix(last, size - 1, equal(block, blocks - 1));
        for (int z = first.z; z <= last.z; ++z)
            for (int y = first.y; y <= last.y; ++y)
                for (int x = first.x; x <= last.x; ++x) {
                    uint label = texelFetch(labels, ivec3(x, y, z), 0).r;
                    if (label >= 3u && label <= 34u)
                        bits.r |= 1u << (label - 3u);
                    else if (label == 1u || label == 2u)
                        bits.g |= 1u << (label - 1u);
                }
    }
    imageStore(partBlocks, block, uvec4(bits, 0u, 0u));
}
