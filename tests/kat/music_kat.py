#!/usr/bin/env python3
# music_kat - known answers for tests/music, computed from the algorithms' descriptions alone:
# transport fields at 44100 Hz stereo, 16-band spectra of 256-sample sines (direct DFT, periodic
# Hann, |X| * 4/256), and the cookbook peaking filter's |H| for the equaliser cases.
import math, cmath
rate=44100; ch=2
length=round(10.2*rate)
def fields(frames):
    pos=frames*ch*2; dur=length*ch*2
    ps=frames//rate; ds=length//rate
    return dict(pos_int=pos,pos_seconds=ps,dur_int=dur,dur_seconds=ds,time_left=ds-ps,
                pct=pos/dur*100,time=frames/rate)
at=round(3.9*rate)
print("len",length,"at",at)
for name,f in [("3.9",at),("+5",at+int(5*rate)),("-5",at),("-100",0),("end",length)]:
    print(name,fields(f))
# spectrum: 256 samples, periodic hann, |X|*4/256, bands = mean of 8 bins
def bands(sig):
    N=256
    w=[0.5-0.5*math.cos(2*math.pi*n/N) for n in range(N)]
    mags=[]
    for k in range(128):
        s=sum(sig[n]*w[n]*cmath.exp(-2j*math.pi*k*n/N) for n in range(N))
        mags.append(abs(s)*4/N)
    return [sum(mags[8*i:8*i+8])/8 for i in range(16)]
for binf,amp,ph in [(10,1.0,0.3),(43,1.0,0.0),(43.5,0.5,1.0),(127,0.8,2.0)]:
    f=binf*rate/256
    sig=[amp*math.sin(2*math.pi*f*n/rate+ph) for n in range(256)]
    b=bands(sig)
    print("sine bin",binf,"freq %.4f"%f,"peak band",max(range(16),key=lambda i:b[i]),"bands",["%.6f"%x for x in b])
# RBJ peaking filter magnitude
def H(f0,fs,bw_oct,db,f):
    A=10**(db/40); w0=2*math.pi*f0/fs
    al=math.sin(w0)*math.sinh(math.log(2)/2*bw_oct*w0/math.sin(w0))
    b=[1+al*A,-2*math.cos(w0),1-al*A]; a=[1+al/A,-2*math.cos(w0),1-al/A]
    z=cmath.exp(-1j*2*math.pi*f/fs)
    return abs((b[0]+b[1]*z+b[2]*z*z)/(a[0]+a[1]*z+a[2]*z*z))
g80=H(80,rate,0.5,12,80); g8k=H(80,rate,0.5,12,8000)
print("gain at 80: %.6f  at 8k: %.6f dB %.6f"%(g80,g8k,20*math.log10(g8k)))
print("gain 1k band +6 at 1000: %.6f"%H(1000,rate,0.5,6,1000))
print("43.5 bands full", ["%.7f"%x for x in bands([0.5*math.sin(2*math.pi*(43.5*rate/256)*n/rate+1.0) for n in range(256)])])
print("rows", H(8000,rate,0.5,-12,8000), H(80,rate,0.5,-15,80), H(1000,rate,0.5,6,1000))
print("clamped +15 dB at 80:", H(80,rate,0.5,15,80))
