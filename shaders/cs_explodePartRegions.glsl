#version 450 core
// The explode part table of "cs_explodePartBlocks" over regions of 4 x 4 x 4 blocks: every
// bit that one of the region's blocks has. Where a part has no bit in a region, the exploded
// ray march crosses the whole region in one jump.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0) uniform usampler3D partBlocks;
layout(rg32ui, binding = 0) uniform writeonly uimage3D partRegions;

void main()
{
    ivec3 region = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(region, imageSize(partRegions))))
        return;
    ivec3 first = region * 4;
    ivec3 last = min(first + 3, textureSize(partBlocks, 0) - 1);
    uvec2 bits = uvec2(0u);
    for (int z = first.z; z <= last.z; ++z)
        for (int y = first.y; y <= last.y; ++y)
            for (int x = first.x; x <= last.x; ++x)
                bits |= texelFetch(partBlocks, ivec3(x, y, z), 0).rg;
    imageStore(partRegions, region, uvec4(bits, 0u, 0u));
}
