#version 450 core
// Ray marching through the CT volume (orthographic rays, one per fragment), front to
// back with early termination. Writes depth = distance from the ray start to the first
// point where the accumulated opacity reaches one half, times the depth scale; 1.0 when
// the ray shows nothing, so meshes and picking agree with the image.
//
// The uniform block reproduces the host's 624-byte layout: every 3-vector is followed by
// an explicit float of padding (a 3-vector takes 16 bytes).
in vec2 uv;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform VolumeRaymarchUniforms {
    vec3 cameraPosMM; float pad0;
    vec3 cameraRightMM; float pad1;
    vec3 cameraUpMM; float pad2;
    vec3 cameraForwardMM; float pad3;
    vec3 volumeMinMM; float pad4;
    vec3 volumeMaxMM; float pad5;
    vec3 invVoxelSpacing; float pad6;
    vec3 clipOriginMM; float pad7;
    vec3 clipNormalMM; float pad7b;
    int clipEnabled;
    float rescaleSlope;
    float rescaleIntercept;
    float stepMM;
    int maxSteps;
    float opacityScale;
    float tfHuMin;
    float tfHuMax;
    int enableShading;
    int enableJitter;
    float ambient;
    float panX;
    float panY;
    float depthScale;
    uint isMonochrome1;
    int xrayMode;
    int transparentBG;
    int cinematic;
    int fxCutaway;
    float fxDepthHue;
    int fxAirHighlight;
    float lightAzimuthRad;
    float pad8a;
    float pad8b;
    mat4 overlayMatrix;
    vec3 overlayTint; float pad9;
    float overlayMix;
    float overlayRescaleSlope;
    float overlayRescaleIntercept;
    uint overlayEnabled;
    int surfaceMaterial;
    int levelsApart;
    float levelOffset;
    float levelRange;
    vec4 densityCalib;
    float smoothLOD;
    float smoothDetailLo;
    float smoothDetailHi;
    float metalLOD;
    float metalDetailLo;
    float metalDetailHi;
    int partCount;
    float pad11;
    vec3 rayBoxMinMM; float pad12;
    vec3 rayBoxMaxMM; float pad13;
    int teethCount;
    int groupCount;
    vec2 lensCenter;
    int lensEnabled;
    float lensAspect;
    float lensRadius;
    int lensXray;
    float lensTfHuMin;
    float lensTfHuMax;
    float lensSmoothLOD;
    float lensDetailLo;
    float lensDetailHi;
    float lensMetalLOD;
    float lensMetalLo;
    float lensMetalHi;
    int lensSurfaceMaterial;
    int teethMode;
    uint teethLabel;
    int enamelTeethOnly;
    vec3 teethMaskMinMM; float pad14;
    vec3 teethMaskMaxMM; float pad15;
    vec3 teethBoxMinMM; float pad16;
    vec3 teethBoxMaxMM; float pad17;
    vec4 overlayDensityMap;
    uint airwayColor;
    float pad18a;
    float pad18b;
    float pad18c;
    vec4 xrayDensityCalib;
} u;

// The explode tables: up to 32 teeth (first) and the two jaws, and the runs of teeth of one
// quadrant with the union of their displaced boxes. Outside the explode view partCount is 0
// and the tables are not read (the buffers still hold their full size, zeroed).
struct ExplodePartRaw {
    vec3 offset; float pad0;
    vec3 boxMin; float pad1;
    vec3 boxMax; float pad2;
    uint label;
};
struct ExplodeGroupRaw {
    vec3 boxMin; float pad0;
    vec3 boxMax; float pad1;
    int first;
    int end;
};
layout(std140, binding = 1) uniform ExplodeParts { ExplodePartRaw parts[34]; };
layout(std140, binding = 2) uniform ExplodeGroups { ExplodeGroupRaw groups[4]; };

layout(binding = 0) uniform sampler3D volumeTexture;
layout(binding = 1) uniform sampler1D transferFunction;
layout(binding = 2) uniform usampler3D teethMask;
layout(binding = 3) uniform sampler3D overlayVolume;
layout(binding = 4) uniform sampler3D airMask;
layout(binding = 5) uniform sampler1D metalSlices;
layout(binding = 6) uniform sampler1D lensTransferFunction;
// The volume again, through a mipmapped sampler: only the smoothing levels read it, so the
// common path samples one level. With levelsApart, the lower levels alone in a narrow texture
// whose level 0 is the volume's level 1.
layout(binding = 7) uniform sampler3D volumeLevels;

// Empty-space skipping (renderer-internal, beside the fixed block): the largest stored value
// of each 8-voxel block, and the lowest HU that the transfer function shows.
layout(binding = 8) uniform sampler3D blockMax;
// Exploded, per block the parts that may show something in it (see "cs_explodePartBlocks"):
// bit (label - 3) of r for a tooth, bit (label - 1) of g for a jaw side.
layout(binding = 9) uniform usampler3D partBlocks;
// The same over regions of 4 x 4 x 4 blocks.
layout(binding = 10) uniform usampler3D partRegions;
// The isolated tooth's share over its box (see "toothShare").
layout(binding = 11) uniform sampler3D isolatedShare;
layout(std140, binding = 3) uniform SkipParams {
    float visibleHU;
    int skipEnabled;
} skip;

// Density map (a, b, c, d): input pivot, scale below, scale above, output pivot.
float remap(float hu, vec4 map)
{
    return map.w + (hu - map.x) * (hu < map.x ? map.y : map.z);
}

bool cutAway(vec3 p)
{
    if (u.fxCutaway < 1 || u.fxCutaway > 4)
        return false;
    vec3 c = u.volumeMaxMM * 0.5;
    float sx = (u.fxCutaway == 1 || u.fxCutaway == 4) ? 1.0 : -1.0;
    float sy = (u.fxCutaway == 1 || u.fxCutaway == 2) ? 1.0 : -1.0;
    return (p.x - c.x) * sx > 0.0 && (p.y - c.y) * sy > 0.0;
}

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

// Explicit levels only: implicit derivatives would blur rays that cross many voxels per pixel.
// Branches (not selects) so that only one texture is read per sample.
float storedValue(vec3 tc, float lod)
{
    if (lod > 0.0 && u.levelsApart == 0)
        return textureLod(volumeLevels, tc, lod).r;
    if (lod > 0.0) {
        float lower = textureLod(volumeLevels, tc, max(lod - 1.0, 0.0)).r * u.levelRange + u.levelOffset;
        if (lod >= 1.0)
            return lower;
        return mix(textureLod(volumeTexture, tc, 0.0).r, lower, lod); // as the GL blends levels 0 and 1
    }
    return textureLod(volumeTexture, tc, 0.0).r;
}

vec4 transferColor(float coord, bool lens)
{
    if (lens)
        return textureLod(lensTransferFunction, coord, 0.0);
    return textureLod(transferFunction, coord, 0.0);
}

uint toothLabelAt(vec3 p)
{
    vec3 extent = u.teethMaskMaxMM - u.teethMaskMinMM;
    if (any(lessThanEqual(extent, vec3(0.0))))
        return 0u;
    vec3 f = (p - u.teethMaskMinMM) / extent;
    if (any(lessThan(f, vec3(0.0))) || any(greaterThanEqual(f, vec3(1.0))))
        return 0u;
    ivec3 size = textureSize(teethMask, 0);
    ivec3 texel = clamp(ivec3(f * vec3(size)), ivec3(0), size - 1);
    return texelFetch(teethMask, texel, 0).r;
}

// How much of the isolated tooth is at p: its smoothed share of the label cells (its own
// and pulp cells, not its rim), stored over its box and filtered between the cells' centres.
// Its half-level is a smooth surface through the mask, where the cells themselves (several
// voxels across on a fine volume) would draw their steps.
float toothShare(vec3 p)
{
    vec3 f = (p - u.teethBoxMinMM) / max(u.teethBoxMaxMM - u.teethBoxMinMM, vec3(1e-6));
    return textureLod(isolatedShare, f, 0.0).r;
}

bool insideBox(vec3 p, vec3 low, vec3 high)
{
    return all(greaterThanEqual(p, low)) && all(lessThanEqual(p, high));
}

// The jaw side or tooth of a point of the undisplaced volume: the explode mask spans the
// whole volume box (its cells stretched over it), read without filtering.
uint explodeLabelAt(vec3 p)
{
    ivec3 size = textureSize(teethMask, 0);
    ivec3 texel = clamp(ivec3(floor(p / max(u.volumeMaxMM, vec3(1e-6)) * vec3(size))), ivec3(0), size - 1);
    return texelFetch(teethMask, texel, 0).r;
}

// The bit of a part's label among a block's or region's part bits (labels 0 and above 34 have
// no bit: such a part is never skipped).
uint partBit(uvec2 bits, uint label)
{
    if (label >= 3u && label <= 34u)
        return (bits.r >> (label - 3u)) & 1u;
    if (label == 1u || label == 2u)
        return (bits.g >> (label - 1u)) & 1u;
    return 1u;
}

// Where a ray of this pass (origin, direction) enters and leaves a box; empty when tIn > tOut.
vec2 rayBox(vec3 origin, vec3 safeDir, vec3 low, vec3 high)
{
    vec3 t0 = (low - origin) / safeDir;
    vec3 t1 = (high - origin) / safeDir;
    vec3 a = min(t0, t1);
    vec3 b = max(t0, t1);
    return vec2(max(max(a.x, a.y), a.z), min(min(b.x, b.y), b.z));
}

vec3 hueColor(float h)
{
    return clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
}

void main()
{
    vec2 ndc = uv * 2.0 - 1.0;
    bool inLens = false;
    if (u.lensEnabled == 2) {
        vec2 d = vec2(uv.x, 1.0 - uv.y) - u.lensCenter;
        d.x *= u.lensAspect;
        if (length(d) > u.lensRadius)
            discard;
        inLens = true;
    }
    vec3 dir = normalize(u.cameraForwardMM);
    vec3 origin = u.cameraPosMM + u.cameraRightMM * (ndc.x + u.panX) + u.cameraUpMM * (ndc.y + u.panY);

    // The part of the ray inside the volume box and in front of the clip plane.
    vec3 safeDir = vec3(abs(dir.x) < 1e-8 ? 1e-8 : dir.x, abs(dir.y) < 1e-8 ? 1e-8 : dir.y,
                        abs(dir.z) < 1e-8 ? 1e-8 : dir.z);
    // Exploded, the parts fill the union of their displaced boxes instead of the volume box.
    bool exploding = u.partCount > 0;
    vec3 boxLow = exploding ? u.rayBoxMinMM : u.volumeMinMM;
    vec3 boxHigh = exploding ? u.rayBoxMaxMM : u.volumeMaxMM;
    vec3 t0 = (boxLow - origin) / safeDir;
    vec3 t1 = (boxHigh - origin) / safeDir;
    vec3 tLow = min(t0, t1);
    vec3 tHigh = max(t0, t1);
    float tNear = max(max(max(tLow.x, tLow.y), tLow.z), 0.0);
    float tFar = min(min(tHigh.x, tHigh.y), tHigh.z);
    if (u.clipEnabled == 1) {
        float along = dot(dir, u.clipNormalMM);
        float start = dot(origin - u.clipOriginMM, u.clipNormalMM);
        if (abs(along) < 1e-8) {
            if (start > 0.0)
                tFar = -1.0;
        } else if (along > 0.0) {
            tFar = min(tFar, -start / along);
        } else {
            tNear = max(tNear, -start / along);
        }
    }

    // An isolated tooth shows nothing outside its box: the ray starts and ends there (on a
    // head the whole ray would cross bone that only hides).
    if (u.teethMode == 2) {
        vec2 focus = rayBox(origin, safeDir, u.teethBoxMinMM, u.teethBoxMaxMM);
        tNear = max(tNear, focus.x);
        tFar = min(tFar, focus.y);
    }

    bool xray = u.xrayMode != 0 || (inLens && u.lensXray == 1);
    bool plastic = inLens ? u.lensSurfaceMaterial == 1 : u.surfaceMaterial == 1;
    float huMin = inLens ? u.lensTfHuMin : u.tfHuMin;
    float huMax = inLens ? u.lensTfHuMax : u.tfHuMax;
    float lodTissue = inLens ? u.lensSmoothLOD : u.smoothLOD;
    float lodMetal = inLens ? u.lensMetalLOD : u.metalLOD;

    vec3 right = normalize(u.cameraRightMM);
    vec3 up = normalize(u.cameraUpMM);
    vec3 toLight = normalize(-dir + 0.6 * (right * cos(u.lightAzimuthRad) + up * sin(u.lightAzimuthRad)));
    vec3 invSize = 1.0 / max(u.volumeMaxMM, vec3(1e-6));
    vec3 voxelMM = 1.0 / max(u.invVoxelSpacing, vec3(1e-6));

    vec4 accum = vec4(0.0);
    float hitT = -1.0;
    float xraySum = 0.0;
    float xrayPeak = -1e30;
    float xrayPeakT = -1.0;
    float stepLength = max(u.stepMM, 0.01);
    float t = tNear + (u.enableJitter == 1 ? hash(gl_FragCoord.xy) * stepLength : 0.0);
    // Smoothed levels spread wider than a block's border: no skipping then.
    bool skipping = skip.skipEnabled == 1 && !exploding && !xray && !inLens && u.overlayEnabled == 0u &&
                    u.fxAirHighlight == 0 && u.airwayColor == 0u && lodTissue <= 0.0 && lodMetal <= 0.0;
    vec3 blockMM = 8.0 * voxelMM;
    ivec3 blockCount = textureSize(blockMax, 0);
    // Exploded, a point belongs to the first part (teeth before jaws) whose displaced box holds
    // it and whose mask label matches at the undisplaced point; nothing lies where no part
    // does (empty sockets, the gap between the jaws). The ray keeps the parts it meets, in
    // that order, with where it enters and leaves each box; a tooth group it misses drops all
    // its teeth. With the part table, empty space is skipped part by part: a part needs no
    // sample in a block (of its own undisplaced volume) where none of its cells is visible.
    bool partSkipping = exploding && skip.skipEnabled == 1 && !xray && !inLens;
    ivec3 partBlockCount = textureSize(partBlocks, 0);
    ivec3 partRegionCount = textureSize(partRegions, 0);
    int rayParts = 0;
    int rayPart[34];
    vec2 raySpan[34];
    if (exploding) {
        for (int g = 0; g < u.groupCount && g < 4; ++g) {
            vec2 span = rayBox(origin, safeDir, groups[g].boxMin, groups[g].boxMax);
            if (max(span.x, tNear) > min(span.y, tFar))
                continue;
            for (int k = groups[g].first; k < groups[g].end && k < u.teethCount && k < 34; ++k) {
                vec2 own = rayBox(origin, safeDir, parts[k].boxMin + parts[k].offset, parts[k].boxMax + parts[k].offset);
                own = vec2(max(own.x, tNear), min(own.y, tFar));
                if (own.x <= own.y && rayParts < 34) {
                    rayPart[rayParts] = k;
                    raySpan[rayParts++] = own;
                }
            }
        }
        for (int k = u.teethCount; k < u.partCount && k < 34; ++k) {
            vec2 own = rayBox(origin, safeDir, parts[k].boxMin + parts[k].offset, parts[k].boxMax + parts[k].offset);
            own = vec2(max(own.x, tNear), min(own.y, tFar));
            if (own.x <= own.y && rayParts < 34) {
                rayPart[rayParts] = k;
                raySpan[rayParts++] = own;
            }
        }
    }
    for (int i = 0; i < u.maxSteps && t <= tFar; ++i, t += stepLength) {
        vec3 p = origin + dir * t;
        vec3 sampleAt = p;
        if (exploding) {
            // The owner of p, or how far on no part can show anything.
            float clear = 1e30;
            bool owned = false;
            for (int k = 0; k < rayParts; ++k) {
                vec2 span = raySpan[k];
                if (t > span.y)
                    continue;
                if (t < span.x) {
                    clear = min(clear, span.x - t);
                    continue;
                }
                int part = rayPart[k];
                vec3 q = p - parts[part].offset;
                uint label = parts[part].label;
                if (partSkipping) {
                    // The region first, then its block: an empty one is crossed to its far side.
                    vec3 edge = 4.0 * blockMM;
                    ivec3 cell = clamp(ivec3(floor(q / edge)), ivec3(0), partRegionCount - 1);
                    uint bit = partBit(texelFetch(partRegions, cell, 0).rg, label);
                    if (bit != 0u) {
                        edge = blockMM;
                        cell = clamp(ivec3(floor(q / edge)), ivec3(0), partBlockCount - 1);
                        bit = partBit(texelFetch(partBlocks, cell, 0).rg, label);
                    }
                    if (bit == 0u) {
                        vec3 far = (vec3(cell) + step(vec3(0.0), dir)) * edge;
                        vec3 exits = (far - q) / safeDir;
                        clear = min(clear, max(min(min(exits.x, exits.y), exits.z), 0.0));
                        continue;
                    }
                }
                if (explodeLabelAt(q) == label) {
                    sampleAt = q;
                    owned = true;
                    break;
                }
                clear = 0.0;
            }
            if (!owned) {
                // On to the first step of this ray's grid where something may show (a step a
                // rounding error short of that point is taken, not skipped).
                float steps = clear >= 1e29 ? floor((tFar - t) / stepLength) + 1.0 : ceil(clear / stepLength - 1e-3);
                if (steps >= 1.0) {
                    t += steps * stepLength - stepLength;
                    i += int(steps) - 1;
                }
                continue;
            }
        }
        if (skipping) {
            ivec3 block = clamp(ivec3(floor(p / blockMM)), ivec3(0), blockCount - 1);
            float highest = texelFetch(blockMax, block, 0).r * u.rescaleSlope + u.rescaleIntercept;
            if (remap(highest, u.densityCalib) < skip.visibleHU) {
                // Jump to the block's far side, staying on this ray's grid of steps.
                vec3 far = (vec3(block) + step(vec3(0.0), dir)) * blockMM;
                vec3 exits = (far - p) / safeDir;
                float leave = t + max(min(min(exits.x, exits.y), exits.z), 0.0);
                float steps = max(floor((leave - t) / stepLength), 0.0);
                t += steps * stepLength;
                i += int(steps);
                continue;
            }
        }
        if (cutAway(p))
            continue;
        vec3 tc = sampleAt * invSize;
        float lod = lodTissue;
        if (lodMetal != lodTissue) // the metal weight matters only when the levels differ
            lod = mix(lodTissue, lodMetal, clamp(textureLod(metalSlices, tc.z, 0.0).r, 0.0, 1.0));
        float s = storedValue(tc, lod);
        float hu = s * u.rescaleSlope + u.rescaleIntercept;

        if (xray) {
            float calibrated = remap(hu, u.xrayDensityCalib);
            xraySum += max(calibrated + 1000.0, 0.0) / 1000.0 * stepLength;
            if (calibrated > xrayPeak) {
                xrayPeak = calibrated;
                xrayPeakT = t;
            }
            continue;
        }

        hu = remap(hu, u.densityCalib);
        float coord = clamp((hu - huMin) / max(huMax - huMin, 1e-4), 0.0, 1.0);
        vec4 c = transferColor(coord, inLens);

        if (u.overlayEnabled == 1u) {
            vec3 otc = (u.overlayMatrix * vec4(sampleAt, 1.0)).xyz;
            if (all(greaterThanEqual(otc, vec3(0.0))) && all(lessThanEqual(otc, vec3(1.0)))) {
                float ohu = remap(textureLod(overlayVolume, otc, 0.0).r * u.overlayRescaleSlope + u.overlayRescaleIntercept,
                                  u.overlayDensityMap);
                float oa = textureLod(transferFunction, clamp((ohu - u.tfHuMin) / max(u.tfHuMax - u.tfHuMin, 1e-4), 0.0,
                                                              1.0), 0.0).a * u.overlayMix;
                c.rgb = mix(c.rgb, u.overlayTint, clamp(oa, 0.0, 1.0));
                c.a = max(c.a, oa);
            }
        }

        if (u.teethMode == 2 && c.a > 0.002) {
            if (!insideBox(sampleAt, u.teethBoxMinMM, u.teethBoxMaxMM) || toothShare(sampleAt) < 0.5)
                c.a = 0.0;
        }
        if ((u.teethMode == 1 || u.enamelTeethOnly == 1) && c.a > 0.002) {
            uint label = toothLabelAt(sampleAt);
            if (u.enamelTeethOnly == 1 && label == 0u)
                c.a = 0.0;
            // The hover tint covers the tooth and its rim (its blurred surface).
            if (u.teethMode == 1 && label != 0u && (label == u.teethLabel || label == u.teethLabel + 64u))
                c.rgb = mix(c.rgb, vec3(0.35, 0.7, 1.0), 0.4);
        }

        if (u.fxAirHighlight == 1 || u.airwayColor == 1u) {
            if (textureLod(airMask, tc, 0.0).r > 0.5)
                c = vec4(0.3, 0.6, 1.0, max(c.a, 0.04));
        }

        if (c.a <= 0.002)
            continue;
        float a = 1.0 - pow(1.0 - min(c.a, 0.999), u.opacityScale * stepLength / 0.5);
        vec3 color = plastic ? vec3(0.87, 0.82, 0.72) : c.rgb;

        if (u.enableShading == 1) {
            vec3 g = vec3(storedValue(tc + vec3(voxelMM.x, 0, 0) * invSize, lod) -
                              storedValue(tc - vec3(voxelMM.x, 0, 0) * invSize, lod),
                          storedValue(tc + vec3(0, voxelMM.y, 0) * invSize, lod) -
                              storedValue(tc - vec3(0, voxelMM.y, 0) * invSize, lod),
                          storedValue(tc + vec3(0, 0, voxelMM.z) * invSize, lod) -
                              storedValue(tc - vec3(0, 0, voxelMM.z) * invSize, lod));
            if (dot(g, g) > 1e-6) {
                vec3 n = -normalize(g / voxelMM);
                if (dot(n, -dir) < 0.0)
                    n = -n;
                float diffuse = max(dot(n, toLight), 0.0);
                float shininess = (plastic || u.cinematic == 1) ? 48.0 : 24.0;
                float specular = pow(max(dot(n, normalize(toLight - dir)), 0.0), shininess) * (plastic ? 0.5 : 0.25);
                color = color * (u.ambient + (1.0 - u.ambient) * diffuse) + vec3(specular);
            }
        }
        if (u.fxDepthHue > 0.0)
            color = mix(color, hueColor((t - tNear) / max(tFar - tNear, 1e-3) * 0.75), clamp(u.fxDepthHue, 0.0, 1.0));

        accum.rgb += (1.0 - accum.a) * a * color;
        accum.a += (1.0 - accum.a) * a;
        if (hitT < 0.0 && accum.a >= 0.5)
            hitT = t;
        if (accum.a > 0.98)
            break;
    }

    if (xray) {
        float k = u.xrayMode == 2 ? 0.012 : 0.02;
        float intensity = 1.0 - exp(-xraySum * k);
        if (u.isMonochrome1 == 1u)
            intensity = 1.0 - intensity;
        fragColor = vec4(vec3(intensity), 1.0);
        bool visible = xrayPeakT >= 0.0 && xrayPeak > 300.0;
        gl_FragDepth = visible ? clamp(xrayPeakT * u.depthScale, 0.0, 1.0) : 1.0;
        return;
    }
    fragColor = vec4(accum.rgb, u.transparentBG == 1 ? accum.a : 1.0);
    gl_FragDepth = hitT >= 0.0 ? clamp(hitT * u.depthScale, 0.0, 0.99999) : 1.0;
}
