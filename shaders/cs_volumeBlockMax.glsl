#version 450 core
// The largest stored value of every 8 x 8 x 8 block of the volume, `border` voxels around it
// included: one for trilinear samples of level 0, more for passes that read the smoothed
// levels (a level-2 sample reaches about four voxels). The ray marcher skips blocks whose
// largest value is invisible under the transfer function.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0) uniform sampler3D volumeTexture;
layout(r16f, binding = 0) uniform writeonly image3D blockMax;
layout(location = 0) uniform int border = 1;

void main()
{
    ivec3 block = ivec3(gl_GlobalInvocationID);
    ivec3 blocks = imageSize(blockMax);
    if (any(greaterThanEqual(block, blocks)))
        return;
    ivec3 size = textureSize(volumeTexture, 0);
    ivec3 first = max(block * 8 - border, ivec3(0));
    ivec3 last = min(block * 8 + 7 + border, size - 1);
    float highest = -65504.0;
    for (int z = first.z; z <= last.z; ++z)
        for (int y = first.y; y <= last.y; ++y)
            for (int x = first.x; x <= last.x; ++x)
                highest = max(highest, texelFetch(volumeTexture, ivec3(x, y, z), 0).r);
    imageStore(blockMax, block, vec4(highest));
}
